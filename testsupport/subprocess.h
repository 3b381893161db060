// Every test helper at once: child processes (process.h), scratch files
// (files.h), in-memory streams (capture.h) and programs on a terminal
// (terminal.h). A test may include just the ones it uses.
#pragma once

#include "capture.h"
#include "files.h"
#include "process.h"
#include "terminal.h"
