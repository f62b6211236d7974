#include "platform/specialfolders.h"
