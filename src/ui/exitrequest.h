#pragma once

// Remembers that exit was chosen. QCoreApplication::exec() forgets a quit() made before it
// runs (during the start-up registration's wait, say), so main asks here first.
class ExitRequest
{
public:
    // Records the request and ends whichever loop runs now.
    void request();
    bool isRequested() const;

private:
    bool m_requested = false;
};
