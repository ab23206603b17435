#pragma once
// The IBAN entered in its nine boxes (eight of four characters and one of two), each bound to
// its group's field. Typing fills a box and goes on to the next; Backspace in an empty box goes
// back. A whole IBAN typed or pasted into any box (blanks and lower case allowed) is spread over
// the nine; a part longer than its box goes on into the boxes after it. The boxes show in red,
// with the reason as their tip, while the IBAN entered fails its check digits.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QHBoxLayout;

namespace widgets {

class FieldBinder;

class IbanEntry : public QWidget {
    Q_OBJECT
public:
    // The boxes are named `names` + 1..9 ("IBAN1".."IBAN9").
    explicit IbanEntry(QWidget* parent = nullptr, const QString& names = QStringLiteral("IBAN"));

    const QList<QLineEdit*>& boxes() const { return boxes_; }
    QHBoxLayout* row() const { return row_; }
    // Box i shows and writes fields[i].
    void bind(FieldBinder& binder, const QStringList& fields);
    // The groups joined, without blanks.
    QString iban() const;
    // Fills the nine boxes from a whole IBAN (as typed or pasted) and writes them.
    void setIban(const QString& text);
    // Empty or a valid IBAN.
    bool isValid() const;

    // How a whole IBAN reaches the record; by default each box takes its group and writes it
    // through its binding. A window whose module joins the groups gives its own.
    std::function<void(const QString&)> assignWhole;

    static constexpr int kBoxes = 9;
    static int boxSize(int i) { return i == kBoxes - 1 ? 2 : 4; }

signals:
    // A whole IBAN was typed or pasted and spread over the boxes.
    void ibanEntered(const QString& iban);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(int box, const QString& text);
    void markValidity();

    QList<QLineEdit*> boxes_;
    QHBoxLayout* row_;
    bool spreading_ = false;
};

} // namespace widgets
