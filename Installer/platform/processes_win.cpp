#include "platform/processes.h"
