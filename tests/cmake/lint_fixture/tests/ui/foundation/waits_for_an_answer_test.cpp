// A fixture of the source lint: a test that waits for a dialog's answer
// without a bound.

void waitsForTheAnswer() {
    QCoro::waitFor(std::move(task));
}
