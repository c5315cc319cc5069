// Desktop media controls over the session bus.
#include "app/formlorimel.h"

void TFormLorimel::StartMediaControls() {}
