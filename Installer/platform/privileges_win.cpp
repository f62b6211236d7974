#include "platform/privileges.h"
