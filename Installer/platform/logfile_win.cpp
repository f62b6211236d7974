#include "platform/logfile.h"
