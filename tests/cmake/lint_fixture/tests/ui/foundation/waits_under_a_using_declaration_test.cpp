// A fixture of the source lint: a test that waits for a dialog's answer
// without a bound, the namespace dropped by a using declaration.

using QCoro::waitFor;

bool waitsForTheAnswer() {
    return waitFor<bool>(std::move(task));
}
