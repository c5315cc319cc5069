#pragma once
// The colour editor.
class TFormColori;
