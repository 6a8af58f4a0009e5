// CopyFile lives with the list code, which uses it for header files too.
#pragma once

#include "list/copy_file.h"
