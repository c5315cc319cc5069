#pragma once
// The options window.
class TFormOpzioni;
