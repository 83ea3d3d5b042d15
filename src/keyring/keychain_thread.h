#pragma once

class QObject;

namespace keyring {

// An object living on the one thread where every keychain job of the process runs.
// QtKeychain queues jobs in a single object bound to the thread that starts its first job and
// moves on to the next job only through that thread's event loop, so one thread serves the
// whole process: a job started on a thread that has ended would wait forever.
QObject* keychain_thread();

}  // namespace keyring
