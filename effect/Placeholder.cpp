// Replaced by the effect's registration.
