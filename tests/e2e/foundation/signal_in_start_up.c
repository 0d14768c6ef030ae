// Preloaded into the program by end_signal_test.py: raises the signal PLOMIRA_TEST_SIGNAL names
// while the toolkit starts, long before the event loop runs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

typedef int (*InitCheck)(int* argc, char*** argv);

int gtk_init_check(int* argc, char*** argv) {
  const char* number = getenv("PLOMIRA_TEST_SIGNAL");
  if (number) raise(atoi(number));
  void* symbol = dlsym(RTLD_NEXT, "gtk_init_check");
  InitCheck real;
  memcpy(&real, &symbol, sizeof real);  // a data pointer to a function pointer, as dlsym needs
  return real(argc, argv);
}
