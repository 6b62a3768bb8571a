/* A stand-in for libnng.so.1 that forwards to the real library but leaves one
 * entry point out, so that the tests can see how the program copes with an
 * nng that lacks it.  Built once per left-out name (OMIT_SET_MS, OMIT_STRERROR,
 * OMIT_DIAL), each copy named libnng.so.1 in a folder of its own, which a test
 * puts first on LD_LIBRARY_PATH.  NNG_REAL_LIBRARY is the full path of the
 * real library, fixed when the tests are configured.
 *
 * The signatures are nng's own, written out with plain types so that this
 * file needs no nng header: nng_socket is a struct holding a uint32_t. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
  uint32_t id;
} stub_socket;

static void* real(const char* name) {
  static void* lib;
  if (!lib) lib = dlopen(NNG_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  void* fn = lib ? dlsym(lib, name) : NULL;
  if (!fn) {
    fprintf(stderr, "nng_stub: %s not found in %s\n", name, NNG_REAL_LIBRARY);
    abort();
  }
  return fn;
}

int nng_req0_open(stub_socket* s) {
  return ((int (*)(stub_socket*))real("nng_req0_open"))(s);
}

int nng_close(stub_socket s) {
  return ((int (*)(stub_socket))real("nng_close"))(s);
}

#ifndef OMIT_DIAL
int nng_dial(stub_socket s, const char* url, void* dialer, int flags) {
  return ((int (*)(stub_socket, const char*, void*, int))real("nng_dial"))(s, url, dialer, flags);
}
#endif

#ifndef OMIT_SET_MS
int nng_socket_set_ms(stub_socket s, const char* name, int32_t ms) {
  return ((int (*)(stub_socket, const char*, int32_t))real("nng_socket_set_ms"))(s, name, ms);
}
#endif

int nng_send(stub_socket s, void* data, size_t size, int flags) {
  return ((int (*)(stub_socket, void*, size_t, int))real("nng_send"))(s, data, size, flags);
}

int nng_recv(stub_socket s, void* data, size_t* size, int flags) {
  return ((int (*)(stub_socket, void*, size_t*, int))real("nng_recv"))(s, data, size, flags);
}

void nng_free(void* p, size_t size) {
  ((void (*)(void*, size_t))real("nng_free"))(p, size);
}

#ifndef OMIT_STRERROR
const char* nng_strerror(int err) {
  return ((const char* (*)(int))real("nng_strerror"))(err);
}
#endif
