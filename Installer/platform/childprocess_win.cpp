#include "platform/childprocess.h"
