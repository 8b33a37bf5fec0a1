// Fixture: included from beside.
