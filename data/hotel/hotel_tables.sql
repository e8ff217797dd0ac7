// The stand-in for the hotel product's database: the tables and columns that the hotel link
// reads and writes, with the keys the hotel product keeps on them. Written in the system's SQL
// dialect; every statement ends with ";" and no string literal holds one. Comments run from
// "//" to the end of a line or between "/*" and "*/".

/* Rooms and the telephone extension of each */
CREATE TABLE [Units] (
  [unit_id] Varchar(10) NOT NULL,
  [unit_type] SmallInt NULL,
  [status_id] SmallInt NULL,
  [Phone_ext] Integer NULL,
  CONSTRAINT [PK_Units] PRIMARY KEY ([unit_id])
);
CREATE INDEX [Units_Phone_ext] ON [Units] ([Phone_ext]);

/* Room types */
CREATE TABLE [unitTypes] (
  [unit_type] SmallInt NOT NULL,
  [name_a] Varchar(50) NULL,
  [name_e] Varchar(50) NULL,
  CONSTRAINT [PK_unitTypes] PRIMARY KEY ([unit_type])
);

/* Room statuses */
CREATE TABLE [LStatus] (
  [status_id] SmallInt NOT NULL,
  CONSTRAINT [PK_LStatus] PRIMARY KEY ([status_id])
);

/* Stays: one bill per stay, a row per room of the stay with its room charge */
CREATE TABLE [bills_b] (
  [bill_ID] Integer NOT NULL,
  [unit_id] Varchar(10) NOT NULL,
  [cust_id] Integer NULL,
  [Date_In] Integer DEFAULT 0,
  [Date_Out] Integer DEFAULT 0,
  [checked_out] bit NOT NULL DEFAULT 0,
  [Cost] money DEFAULT 0,
  CONSTRAINT [PK_bills_b] PRIMARY KEY ([bill_ID], [unit_id])
);
CREATE INDEX [bills_b_unit_id] ON [bills_b] ([unit_id]);

/* Guests */
CREATE TABLE [customers] (
  [cust_id] Integer NOT NULL,
  [cust_name] Varchar(100) NULL,
  CONSTRAINT [PK_customers] PRIMARY KEY ([cust_id])
);

/* Bill headers: the totals of a stay's bill */
CREATE TABLE [Bills_a] (
  [Bill_id] Integer NOT NULL,
  [Checked_out] bit NOT NULL DEFAULT 0,
  [Total_cost] money DEFAULT 0,
  [Special_disc] money DEFAULT 0,
  [Credits] money DEFAULT 0,
  CONSTRAINT [PK_Bills_a] PRIMARY KEY ([Bill_id])
);

/* Service lines of a bill; RefServiceID holds the number of the telephone invoice a line
   was charged for */
CREATE TABLE [Bills_c] (
  [Bill_id] Integer NOT NULL,
  [Row_id] Integer NOT NULL,
  [Service_id] SmallInt NULL,
  [Service_date] Integer DEFAULT 0,
  [Service_dateH] Integer DEFAULT 0,
  [Service_time] SmallInt DEFAULT 0,
  [Qty] Integer DEFAULT 1,
  [Cost] money DEFAULT 0,
  [User_id] Integer NULL,
  [RefServiceID] Integer NULL,
  CONSTRAINT [PK_Bills_c] PRIMARY KEY ([Bill_id], [Row_id])
);
CREATE INDEX [Bills_c_RefServiceID] ON [Bills_c] ([Bill_id], [RefServiceID]);

/* Payments and refunds on a bill; types 5 and above are not payments */
CREATE TABLE [Vouchers] (
  [Voucher_id] Integer NOT NULL,
  [Bill_id] Integer NOT NULL,
  [Voucher_Type] TinyInt DEFAULT 0,
  [Credits] money DEFAULT 0,
  [Debits] money DEFAULT 0,
  [Deleted] bit NOT NULL DEFAULT 0,
  CONSTRAINT [PK_Vouchers] PRIMARY KEY ([Voucher_id])
);
CREATE INDEX [Vouchers_Bill_id] ON [Vouchers] ([Bill_id]);

/* Items of the hotel's code lists; list 5 holds the services a bill line can charge */
CREATE TABLE [Lists] (
  [List_id] SmallInt NOT NULL,
  [Item_id] SmallInt NOT NULL,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  CONSTRAINT [PK_Lists] PRIMARY KEY ([List_id], [Item_id])
);
