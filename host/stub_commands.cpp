/*
 * Four commands that do no work: each ignores its options and returns 1.
 */
#include "host/commands.h"

int RunIfo(const HostOptions&) { return 1; }
int RunPage(const HostOptions&) { return 1; }
int RunInfo(const HostOptions&) { return 1; }
int RunDemo(const HostOptions&) { return 1; }
