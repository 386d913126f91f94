#include "ErrorDlg.h"
#include "MainForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt9config"));

    TfmMain fmMain;
    TfmError fmError(&fmMain);
    fmMain.setErrorDialog(&fmError);
    fmMain.show();
    return QApplication::exec();
}
