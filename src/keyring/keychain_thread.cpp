/*
 * Starts one "keychain" thread at the first call; work queued to the returned object runs there.
 */
#include "keyring/keychain_thread.h"

#include <QObject>
#include <QThread>

namespace keyring {

namespace {

class KeychainThread {
  public:
    KeychainThread() {
        thread_.setObjectName("keychain");
        thread_.start();
        context_.moveToThread(&thread_);
    }
    ~KeychainThread() {
        // Ends the event loop and waits, because destroying a QThread that still runs is fatal.
        thread_.quit();
        thread_.wait();
    }
    KeychainThread(const KeychainThread&) = delete;
    KeychainThread& operator=(const KeychainThread&) = delete;

    QObject* context() { return &context_; }

  private:
    QThread thread_;
    QObject context_;
};

}  // namespace

QObject* keychain_thread() {
    static KeychainThread thread;
    return thread.context();
}

}  // namespace keyring
