/* A driver module that takes from the program a function the program does not have: the page
   must refuse it when it loads, before the driver runs. */
int Cube3dTestNoSuchFunction(void);

const void *Cube3dDriverTable(void) {
    return (const void *)(long)Cube3dTestNoSuchFunction();
}
