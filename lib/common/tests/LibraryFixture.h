#pragma once
// Both libraries as the program loads them: a program root (AppCoreFixture) with the company
// file, a main window whose LibraryDir is the folder of the built libraries, and a watcher
// that answers the libraries' message boxes by their button text and closes the document
// window after noting what it holds. The library windows are found among the top-level
// widgets (their classes live in the libraries, so they are read through their properties).
#include "AppCoreFixture.h"
#include "DMGlobal.h"
#include "DefaultCompanyFile.h"
#include "MainForm.h"
#include "RuntimeLibraries.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

struct TDocumentWindowSeen {
  QChar Kind;
  QString Key, KopfForm, FussForm, Preset, Caption;
  bool Modal = false;
  QStringList OpenFiles;
  QWidget* Parent = nullptr;
};

struct TSeen {
  QStringList Boxes;
  QList<TDocumentWindowSeen> Windows;
};

class LibraryFixture : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(FRuntime.isValid());
    qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
    THauptform::LibraryDir = QStringLiteral(SERVALO_LIBRARY_DIR);
    QString error;
    ASSERT_TRUE(servalo::dictionary::WriteDefaultCompanyFile(FRoot + QStringLiteral("DATA/BASE/"),
                                                             FRoot + QStringLiteral("DATA/BASE/KZ_FIR_1.DAT"),
                                                             QDate::currentDate(), &error))
        << error.toStdString();
  }
  void TearDown() override {
    qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }

  // A file name as a table holds it (Windows separators allowed), as a clean native path.
  static QString Path(QString name) { return QDir::cleanPath(name.replace(QLatin1Char('\\'), QLatin1Char('/'))); }
  // A text as a box shows it (line breaks "\r\n" and "\r" become "\n").
  static QString Shown(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  static auto P(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }
  static QByteArray S(const QString& t) { return RuntimeLibraries::ShortString(t); }

  // Runs Call while boxes are answered ("OK") and the document window is noted and closed.
  TSeen Watch(const std::function<void()>& call) {
    TSeen seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          seen.Boxes << box->text();
          for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("OK")) {
              b->click();
              break;
            }
        } else if (w->objectName() == QLatin1String("Dokumentenverwaltung") && w->inherits("QDialog")) {
          TDocumentWindowSeen s;
          s.Kind = w->property("AccountKind").toChar();
          s.Key = w->property("AccountKey").toString();
          s.KopfForm = w->property("KopfForm").toString();
          s.FussForm = w->property("FussForm").toString();
          s.Preset = w->property("Preset").toString();
          s.Modal = w->property("ModalCall").toBool();
          s.OpenFiles = w->property("OpenFiles").toStringList();
          s.Caption = w->windowTitle();
          s.Parent = w->parentWidget();
          seen.Windows << s;
          static_cast<QDialog*>(w)->reject();
        }
      }
    });
    timer.start();
    call();
    timer.stop();
    return seen;
  }

  // The scheduling window, when one is shown.
  static QWidget* SchedulingWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("ZeitplanForm")) return w;
    return nullptr;
  }

  QString FOldDir;
  QByteArray FOldRuntime;
  QTemporaryDir FRuntime;
};
