/*
 * Checks that MivorAppScope's static lookups walk a widget's parent chain to the nearest scope,
 * and that the scope emits changed only for some edits of its data. Widgets two levels down, and a
 * dialog parented to one of them, find the client and settings the scope holds. A widget with no
 * scope above it, and a null widget, find nothing. Replacing the data signals when the client or
 * the settings controller differs, but not when only the orientation lock controller does.
 */
#include "ui/foundation/mivor_app_scope.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>

namespace mivor::ui {
namespace {

TEST(MivorAppScopeTest, PartsBelowFindTheScopeAndOthersFindNothing) {
    auto* client = reinterpret_cast<BackendClientBase*>(0x1000);
    auto* settings = reinterpret_cast<SettingsControllerImpl*>(0x2000);
    MivorAppScope scope(MivorAppScopeData{client, settings, nullptr});
    auto* inner = new QWidget(new QWidget(&scope));
    // The dialog is its own window yet finds the scope through its parent. It is declared after
    // the scope so it is destroyed first; the other way round, the scope would delete inner and,
    // with it, this stack object.
    QDialog dialog(inner);

    EXPECT_EQ(MivorAppScope::maybeOf(inner), client);
    EXPECT_EQ(MivorAppScope::maybeOf(&dialog), client);
    EXPECT_EQ(MivorAppScope::settingsControllerOf(inner), settings);
    // An empty third field reads back as null, even below a scope.
    EXPECT_EQ(MivorAppScope::orientationLockControllerOf(inner), nullptr);

    QWidget outside;
    EXPECT_EQ(MivorAppScope::maybeOf(&outside), nullptr);
    EXPECT_EQ(MivorAppScope::settingsControllerOf(&outside), nullptr);
    EXPECT_EQ(MivorAppScope::maybeOf(nullptr), nullptr);
}

TEST(MivorAppScopeTest, NotifiesOnlyWhenTheClientOrTheSettingsChange) {
    auto* client = reinterpret_cast<BackendClientBase*>(0x1000);
    MivorAppScope scope(MivorAppScopeData{client, nullptr, nullptr});
    QSignalSpy changed(&scope, &MivorAppScope::changed);

    // Only the orientation lock controller differs here, so no signal.
    scope.setData(MivorAppScopeData{client, nullptr, reinterpret_cast<OrientationLockController*>(0x3000)});
    EXPECT_EQ(changed.count(), 0);
    // The client changes, so one signal; the settings controller changing alone gives the second.
    scope.setData(MivorAppScopeData{nullptr, nullptr, nullptr});
    EXPECT_EQ(changed.count(), 1);
    scope.setData(MivorAppScopeData{nullptr, reinterpret_cast<SettingsControllerImpl*>(0x2000), nullptr});
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace mivor::ui
