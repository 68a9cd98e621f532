#pragma once
// The host file operations now live in host/files.h.
#include "host/files.h"
