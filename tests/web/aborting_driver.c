/* A driver module that aborts when the kernel asks it for its table. */
_Noreturn void abort(void);

const void *Cube3dDriverTable(void) {
    abort();
}
