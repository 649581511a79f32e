"""A local emulator of the cloud services Tessaly talks to, for tests and demos."""
