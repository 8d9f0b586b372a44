/* A driver module that aborts as it is loaded, in its constructor, before the kernel asks it
   for anything. */
_Noreturn void abort(void);

__attribute__((constructor)) static void AbortOnLoad(void) {
    abort();
}

const void *Cube3dDriverTable(void) {
    return 0;
}
