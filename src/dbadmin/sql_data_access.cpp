// SQL data access; lands with the costing work.
