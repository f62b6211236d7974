#include "platform/instancelock.h"
