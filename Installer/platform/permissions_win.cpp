#include "platform/permissions.h"
