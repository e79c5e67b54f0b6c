#include "analytics/SystemIdentity.h"

SystemIdentity SystemIdentity::current() { return {}; }
