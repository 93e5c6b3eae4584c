// Shapes the await checker must report: each marked line is one place.
QCoro::Task<> badShapes(Store& store, QPointer<QObject> self)
{
    co_await store.write(QStringLiteral("key"), QString()); // forbidden
    const qint64 id = co_await store.resolve(); // forbidden
    co_return co_await store.keep(std::move(rows)); // forbidden
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // forbidden
    co_await qCoro(reply).waitForFinished(); // forbidden
    read.beep = readBool(co_await store.read(QStringLiteral("beep"))); // forbidden
    auto reading = store.read(QStringLiteral("key"));
    show(co_await reading, QStringLiteral("title")); // forbidden
    co_return normalize(co_await reading); // forbidden
    settings.key = (co_await reading).value_or(QString()); // forbidden
    if (!(co_await reading).contains(id)) // forbidden
        co_return;
    if (co_await reading == QLatin1String("central")) // forbidden
        co_return;
    const bool ready = store.isOpen() && co_await reading; // forbidden
    if (!co_await reading || !store.isOpen()) // forbidden
        co_return;
    emit counted(co_await reading); // forbidden
    const Row row { co_await reading }; // forbidden
    runLater([&]() -> QCoro::Task<> {
        show(co_await reading); // forbidden
    });
    auto task = make(Temp(1));
    co_await *task.get(); // forbidden
}
