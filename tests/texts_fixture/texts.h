// A texts table with one entry lupdate reads and one it cannot.
#include <QObject>

// clang-format off
#define MORVANE_TEXT(name, text)                               \
    Q_PROPERTY(QString name READ name CONSTANT)                \
public:                                                        \
    static QString name() { return tr(text); }                 \
private:
// clang-format on

class Texts : public QObject {
    Q_OBJECT
    MORVANE_TEXT(readTitle, QT_TR_NOOP("Read"))
    MORVANE_TEXT(plainTitle, "Plain")
};
