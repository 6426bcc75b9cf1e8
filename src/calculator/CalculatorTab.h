#pragma once

#include <QWidget>

class Calculator;
class QGridLayout;
class QLineEdit;
class QPushButton;

// The "Quilsum" page: the display Text7, the memory row, the keypad, "=" and
// the two clipboard buttons on a grid of six equal columns. Each click goes to
// one Calculator operation; every character typed into the display passes
// through Calculator::typeCharacter() before the field may apply it. The page
// mirrors the model and keeps no state of its own.
class CalculatorTab : public QWidget
{
    Q_OBJECT
public:
    explicit CalculatorTab(Calculator &model, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *addButton(const QString &name, const QString &caption, int row, int column,
                           int columnSpan = 1);
    void showDisplay(const QString &text);
    void showMemoryAvailable(bool available);

    Calculator &m_model;
    QLineEdit *m_display = nullptr;
    QPushButton *m_memoryRecall = nullptr;
    QPushButton *m_memoryClear = nullptr;
    QGridLayout *m_grid = nullptr;
};
