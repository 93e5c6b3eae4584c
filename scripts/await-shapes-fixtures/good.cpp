// Shapes the await checker must let pass: the awaited task is a named local and the co_await is the
// whole of its expression. A "co_await f(x)" in a comment or in "a string co_await f(x)" is no code.
QCoro::Task<bool> goodShapes(Store& store, QPointer<QObject> self)
{
    auto writing = store.write(QStringLiteral("key"), QString());
    co_await writing;
    auto resolving = store.resolve();
    const qint64 id = co_await resolving;
    std::optional<QString> value;
    value = co_await resolving;
    auto checking = store.check(Temp(id));
    if (!co_await checking)
        co_return false;
    if (!(co_await checking))
        co_return false;
    if (co_await checking && self)
        co_return true;
    if (std::optional<QString> key = co_await resolving)
        co_return true;
    if (store.isOpen())
        value = co_await resolving;
    const bool written = co_await checking >= 0;
    const bool failed = (co_await checking) < 0;
    auto pending = store.pending();
    for (const QVariantMap& row : co_await pending)
        store.note(QStringLiteral("row"));
    const QString text = QStringLiteral("co_await store.write(x)");
    auto fetching = std::make_unique<QCoro::Task<>>(store.fetch());
    co_await *fetching;
    auto later = QCoro::connect(store.later(), self, [self, &store]() -> QCoro::Task<> {
        auto saving = store.save(QStringLiteral("x"));
        co_await saving;
    });
    auto kept = runLater([checking]() mutable { return check(); });
    switch (id) {
    case 1:
        co_await writing;
        break;
    default:
        if (id > 2)
            co_await writing;
        else
            co_await writing;
    }
    co_return co_await checking;
}
