#include "platform/filenames.h"
