// Test-only exports of the test plug-in.
