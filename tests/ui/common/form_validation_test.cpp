/*
 * Tests FormValidation, which pairs field validators with FieldErrorLabels and adds whole-form
 * checks. Its validate runs all of them and returns true only when none fails. The tests change
 * the captured messages between calls, showing that labels are filled or hidden on each pass and
 * that a throwing validator or a deleted label does not stop validation.
 */
#include "ui/common/form_validation.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace mivor::ui {
namespace {

// Every message shows at once, not only the first; a valid field's old
// message goes away; a check that shows its own message counts too.
TEST(FormValidationTest, ValidateShowsEveryMessageAndClearsTheValidOnes) {
    auto first = std::make_unique<FieldErrorLabel>();
    auto second = std::make_unique<FieldErrorLabel>();
    std::optional<QString> firstMessage = QStringLiteral("first wrong");
    std::optional<QString> secondMessage = QStringLiteral("second wrong");
    bool checkPasses = true;
    int checks = 0;
    FormValidation form;
    form.addField([&] { return firstMessage; }, first.get());
    form.addField([&] { return secondMessage; }, second.get());
    form.addCheck([&] {
        ++checks;
        return checkPasses;
    });

    // Both fields fail, yet the check still runs once, so validation does not stop at the first
    // failure.
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(first->text(), QStringLiteral("first wrong"));
    EXPECT_EQ(second->text(), QStringLiteral("second wrong"));
    EXPECT_FALSE(first->isHidden());
    EXPECT_FALSE(second->isHidden());
    EXPECT_EQ(checks, 1);

    firstMessage.reset();
    EXPECT_FALSE(form.validate());
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(second->isHidden());

    secondMessage.reset();
    checkPasses = false;
    // Both fields now pass but the check fails, so validate still returns false.
    EXPECT_FALSE(form.validate());
    EXPECT_TRUE(second->isHidden());

    checkPasses = true;
    EXPECT_TRUE(form.validate());
}

TEST(FormValidationTest, AThrowingValidatorCountsAsInvalidAndALostLabelIsSkipped) {
    auto label = std::make_unique<FieldErrorLabel>();
    FormValidation form;
    // A validator that throws and has no label makes validate return false rather than letting the
    // exception out.
    form.addField([]() -> std::optional<QString> { throw std::runtime_error("broken"); }, nullptr);
    form.addField([] { return std::optional<QString>(QStringLiteral("shown")); }, label.get());
    EXPECT_FALSE(form.validate());
    label.reset();
    // After its label is destroyed, the second field still fails and validate returns false.
    EXPECT_FALSE(form.validate());
    form.clearErrors();
}

}  // namespace
}  // namespace mivor::ui
