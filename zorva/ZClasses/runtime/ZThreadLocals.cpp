/*
 * Defines the thread-local record that ZThreadLocals::Current() hands out by reference.
 */
#include "ZThreadLocals.h"

thread_local constinit ZThreadLocals gZThreadLocals;
