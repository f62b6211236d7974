#include "platform/useraccount.h"
