#pragma once

// The bar under a line view in which one finds a word in the view's rows: a field, how many
// places the word has and which is the current one, and buttons to step and to close. The
// view does the finding; the bar only asks for it and shows the answer.

#include <QFrame>

class QLabel;
class QLineEdit;

namespace qm {

class FindBar final : public QFrame {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QString count_text() const;
    // `count` -1: still counting; `current` -1: none.
    void show_count(qsizetype current, qsizetype count);

Q_SIGNALS:
    void term_changed(const QString& term);
    void step(int direction);
    void close_asked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* _field;
    QLabel* _count;
};

}  // namespace qm
