// Kelvane's start-up. The wizard window is not built yet; until it is, this window says so.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane - Digital Photo and Data Recovery"));
    QLabel label(QStringLiteral("Kelvane - Digital Photo and Data Recovery\n\n"
                                "The recovery window is not built yet. The engine and its tests are."));
    label.setAlignment(Qt::AlignCenter);
    label.setMinimumSize(520, 200);
    label.setWindowTitle(QApplication::applicationName());
    label.show();
    return QApplication::exec();
}
