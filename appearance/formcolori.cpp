#include "appearance/formcolori.h"
