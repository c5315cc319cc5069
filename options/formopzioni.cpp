#include "options/formopzioni.h"
