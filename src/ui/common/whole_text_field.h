#pragma once

// Single-line fields that take a text of any length. A QLineEdit keeps only
// its first 32 767 characters unless told otherwise: a longer paste, or a
// longer stored text put into it, would be cut without a word, and what the
// field holds is what is stored or searched. Interface thread only.

class QLineEdit;

namespace mivor::ui {

// Lifts the field's length limit, so it holds whatever it is given whole.
// A field whose text has a length of its own (a code of fixed length) keeps
// its limit instead.
void takeWholeText(QLineEdit& field);

}  // namespace mivor::ui
