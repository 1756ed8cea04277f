#pragma once

// The contents several dialog tests open their dialogs with, when what is in
// a dialog does not matter to them, only that it is a typical one: one
// place, so that the tables over every dialog show the same dialogs.

#include "ui/dictionary/dict_dialog.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_settings_dialog.h"

namespace mivor::test {

// "Bis später" looked up at "später", German to English, nothing found yet.
ui::DictDialogConfig sampleDictConfig();

// One phrase's evaluation whose answer never comes: the dialog stays open.
ui::PracticeEvaluationDialogFields sampleEvaluationFields();

// The options of a German deck, answered in English; changes go nowhere.
ui::PracticeSettingsDialogFields samplePracticeSettingsFields();

}  // namespace mivor::test
