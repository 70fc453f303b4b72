#pragma once

#include <QString>

#include <functional>

class AppStore;
class Feedback;
class HostServices;
class ManageStore;
class QWidget;

// What a page is built from. Pages keep nothing beyond their own lifetime except
// what they put into the stores or on disk.
struct PageContext {
    HostServices* host = nullptr;
    Feedback* feedback = nullptr;
    ManageStore* manage = nullptr;
    AppStore* app = nullptr;
};

using PageFactory = std::function<QWidget*(const PageContext& context)>;
