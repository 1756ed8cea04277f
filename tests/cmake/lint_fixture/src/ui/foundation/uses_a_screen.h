#pragma once

// A foundation header that reaches up into a screen: the lint refuses it.

#include "ui/repeat/repeat_screen.h"
