/* A host as the accounting application is one: it loads libnominas.so with dlopen, calls
   AbrirBaseDeDatos once and goes on. Usage: anfitrion LIBRARY DATABASE. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef int32_t (*Entrada)(int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                           const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*);

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "uso: anfitrion BIBLIOTECA BASE\n");
        return 2;
    }
    void* biblioteca = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    Entrada entrada;
    *(void**)(&entrada) = dlsym(biblioteca, "AbrirBaseDeDatos");
    if (!entrada) {
        fprintf(stderr, "sin AbrirBaseDeDatos\n");
        return 4;
    }
    const int32_t r =
        entrada(0, 7, 0, 0, NULL, NULL, argv[2], "SYSDBA", "x", NULL, NULL, NULL, NULL);
    printf("resultado %d\n", (int)r);
    printf("el anfitrión sigue en marcha\n");
    fflush(stdout);
    dlclose(biblioteca);
    return r == 1 ? 0 : 1;
}
