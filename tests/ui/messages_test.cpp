// The real message boxes behind the message seam (the window tests record
// messages instead): their text is shown as plain text, so markup in a text
// from outside, such as an update notice of the service, stays visible
// characters and never becomes a clickable link.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ui/messages.hpp"

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    void boxesShowPlainText_data();
    void boxesShowPlainText();
};

void MessagesTest::boxesShowPlainText_data() {
    QTest::addColumn<bool>("confirmation");
    QTest::newRow("message") << false;
    QTest::newRow("confirmation") << true;
}

void MessagesTest::boxesShowPlainText() {
    QFETCH(bool, confirmation);
    const QString text = "有最新版本2.3，(<a href=\"file:///bin/sh\">点此</a><b>更新</b>)，是否下载？";
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Reads and closes the box once it is up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        shown = box->text();
        format = box->textFormat();
        QAbstractButton* close = box->button(confirmation ? QMessageBox::No : QMessageBox::Ok);
        if (close) close->click();
        else box->reject();
    });
    poll.start(10);
    tallymere::ui::setMessageSink(nullptr);
    if (confirmation) {
        QVERIFY(!tallymere::ui::confirmMessage(nullptr, "检查更新", text));
    } else {
        tallymere::ui::showMessage(nullptr, text);
    }
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
