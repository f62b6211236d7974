#include "platform/registrystore.h"
